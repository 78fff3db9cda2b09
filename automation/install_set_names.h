// The install set's names, from the launcher's own install_set.h, for the automation, the demo
// and the tests that name its members.
#ifndef INSTALL_SET_NAMES_H
#define INSTALL_SET_NAMES_H

#include "install_set.h"

#include <string>

namespace standin
{

// The names of the install set's members of `group` (the launcher's install_set.h, which
// tests use for the set itself), in copy order, each followed by a blank.
std::string InstallSetNames(MemberGroup group);

} // namespace standin

#endif
