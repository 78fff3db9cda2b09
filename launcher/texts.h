// Every text the setup launcher shows: its dialogs' captions and labels, and its boxes.
// Preprocessor strings only, so that ferrogate.rc and the code can both include it.
#ifndef FERROGATE_TEXTS_H
#define FERROGATE_TEXTS_H

// The setup dialog, and the window that owns the consent prompt. Mnemonics used by the
// dialog: M (Make Disks), I (Install).
#define SETUP_CAPTION "Setup Tarnwell32 - Data Server"
#define MAKE_DISKS_LABEL "&Make Disks"
#define INSTALL_LABEL "&Install"
#define CANCEL_LABEL "Cancel"
#define STARTING_TEXT "Starting setup..."

// The box of every failure but a failed copy (stop icon, OK).
#define SETUP_ERROR_CAPTION "Setup TWData Error"
#define PATH_TOO_LONG_TEXT                                                                         \
    "\nThe path of the setup folder is too long.\n\n"                                              \
    "Copy the setup files into a folder with a shorter path and start setup from there."
#define UNUSABLE_NAME_TEXT                                                                         \
    "\nThe name of the setup folder holds characters that setup cannot use.\n\n"                   \
    "Copy the setup files into a folder with a plain name and start setup from there."
// A file of the install set, or the library, that no longer matches the launcher's seal.
#define MEDIA_CHANGED_TEXT                                                                         \
    "\nThe setup files on this medium have changed since it was made.\n\n"                         \
    "Setup cannot continue. Start setup from an unchanged copy of the medium."
// With the staging directory's name.
#define BUILD_FAILED_FORMAT "\nError building %s."
// With the command line of the program that could not be started.
#define LAUNCH_FAILED_FORMAT "Unable to launch Tarnwell32 setup file: %s"

// The box of a file of the install set that could not be copied (OK only), with its name.
#define COPY_ERROR_CAPTION "Copy error"
#define COPY_ERROR_FORMAT "Error copying: %s"

#endif
