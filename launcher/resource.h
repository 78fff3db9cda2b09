// Resource and control ids of the setup launcher, shared by ferrogate.rc and the code.
#ifndef FERROGATE_RESOURCE_H
#define FERROGATE_RESOURCE_H

#define IDD_SETUP 102
// The window that owns the consent prompt while the shell starts the engine.
#define IDD_STARTING 103
#define IDI_FERROGATE 107
#define IDB_SETUP_PICTURE 129
#define IDI_FAMILY_LOGO 133
// The seal (seal.h), RCDATA.
#define IDR_SEAL 140

// Buttons of the setup dialog; Install and Cancel are IDOK (1) and IDCANCEL (2).
#define IDC_MAKE_DISKS 3
// Its line of text.
#define IDC_STARTING_TEXT 1000

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#endif
