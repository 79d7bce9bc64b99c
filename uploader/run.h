#ifndef UPLOADER_RUN_H
#define UPLOADER_RUN_H

// The whole run of the tool, from the argument vector to the exit status:
// 0 uploaded, 1 usage shown, 3 bad port number, port, image file or upload.
int run(int argc, char** argv);

#endif
