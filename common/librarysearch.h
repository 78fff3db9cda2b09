// Where a program of the kit lets the system look for libraries that are loaded by name.
#ifndef LIBRARYSEARCH_H
#define LIBRARYSEARCH_H

// The setup programs run from the distribution folder, often a download folder. The system's
// own code loads further libraries by name once the program runs (the window code its theme
// library, for one), and those are looked for in the program's folder first: a library of
// that name lying beside the program would run inside setup. Called first thing in a
// program, this keeps such loads to the system directory where the system can (Windows 8,
// and Vista and 7 with their update), else takes the current directory out of the search
// (XP SP1 on); on a system with neither the search stays as it was.
void KeepLibrarySearchInSystem(void);

#endif
