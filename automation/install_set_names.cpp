// The install set's names as the automation and the tests need them; see install_set_names.h.
#include "install_set_names.h"

namespace standin
{

std::string InstallSetNames(MemberGroup group)
{
    std::string names;
    for (const SetMember &member : kInstallSet) {
        if (member.group == group)
            names += std::string(member.name) + " ";
    }
    return names;
}

} // namespace standin
