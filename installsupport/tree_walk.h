// Inside the library: the locator's walk of a directory tree. Walks by name follow directory
// links, but never back into a folder they are inside nor twice to one target; the whole-drive
// walk enters only a volume mounted into a folder with no other name, judged from the reparse
// data, never by opening what a link names.
#ifndef TREE_WALK_H
#define TREE_WALK_H

// The identity of a directory, which only tree_walk.cpp looks into.
struct DirectoryId;

// One walk's record of the directory links it meets, from StartLinkWalk to EndLinkWalk. One
// walk may cover several trees, so that a target met in one is not walked again in the next.
struct LinkWalk {
    int wholeDrive;   // the whole-drive walk, which enters only mounted volumes
    DirectoryId *ids; // the targets entered through links so far (walks by name)
    int count;
    int capacity;
};

// A new walk's record: `wholeDrive` for the whole-drive walk's rules on links.
LinkWalk StartLinkWalk(int wholeDrive);

// Frees what the walk has recorded.
void EndLinkWalk(LinkWalk *walk);

// Searches the tree below `start` (or the current directory when NULL) for a file called
// `name`, in listed order and depth first, passing over hidden entries. On a find, the file's
// full path goes into `result` (MAX_PATH bytes, cut to fit, the rest NUL-filled) and the
// answer is 1.
int FindFileInTree(const char *name, char *result, const char *start, LinkWalk *walk);

// Searches the tree below the current directory by name, as a walk of its own.
int FindBelowCurrentDirectory(const char *name, char *result);

#endif
