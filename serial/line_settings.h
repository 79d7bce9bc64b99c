// The device-control definition text ("baud=38400 data=8 parity=N stop=1
// dtr=on rts=on") read into plain fields, for platforms that have no parser
// of their own for it.
#ifndef SERIAL_LINE_SETTINGS_H
#define SERIAL_LINE_SETTINGS_H

// The states of dtr= and rts=; handshake is "hs", toggle is rts's "tg".
enum line_switch { SWITCH_OFF, SWITCH_ON, SWITCH_HANDSHAKE, SWITCH_TOGGLE };

// Every field the text does not name keeps its zero: no rate, no data bits,
// no parity, one stop bit, no flow control, DTR and RTS off.
struct line_settings {
    unsigned long baud;
    int data_bits;        // 5 to 8
    char parity;          // 'N', 'E', 'O', 'M' or 'S'
    int stop_half_bits;   // 2 for one stop bit, 3 for one and a half, 4 for two
    bool xon_xoff;        // xon=on
    bool cts_output;      // octs=on
    bool dsr_output;      // odsr=on
    bool dsr_input;       // idsr=on
    bool infinite_timeout;  // to=on
    line_switch dtr;
    line_switch rts;
};

// False when the text is not valid syntax; settings is then unspecified.
bool line_settings_parse(const char* text, line_settings* settings);

#endif
