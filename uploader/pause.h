// The one notion of time in the upload: a pause that is never shorter than
// asked. Each platform has its own file.
#ifndef UPLOADER_PAUSE_H
#define UPLOADER_PAUSE_H

void pause_ms(unsigned milliseconds);

#endif
