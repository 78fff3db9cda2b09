// Inside the library: the growable buffer of scratch_buffer.h.
#include "scratch_buffer.h"

#include <stdlib.h>

namespace
{

// A profile answer that still does not fit here is given up rather than cut.
const DWORD kBufferLimit = 256u * 1024u * 1024u;

} // namespace

bool GrowScratch(ScratchBuffer *buffer, DWORD startSize)
{
    DWORD size = buffer->text ? buffer->size * 2 : startSize;
    if (size > kBufferLimit)
        return false;
    char *text = static_cast<char *>(realloc(buffer->text, size));
    if (!text)
        return false;
    buffer->text = text;
    buffer->size = size;
    return true;
}

void FreeScratch(ScratchBuffer *buffer)
{
    free(buffer->text);
    buffer->text = NULL;
    buffer->size = 0;
}
