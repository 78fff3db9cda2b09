// Ferrogate: advapi32's functions, taken at run time (advapi.h).
#include "advapi.h"
#include "librarysearch.h"

namespace
{

// Each function by its name, as the type of the member it fills.
template <typename Function> bool Take(HMODULE library, const char *name, Function *function)
{
    *function = LibraryFunction<Function>(library, name);
    return *function != NULL;
}

} // namespace

int LoadAdvapi(Advapi *api)
{
    HMODULE library = LoadSystemLibrary("advapi32.dll");
    api->library = library;
    if (library == NULL)
        return 0;
    if (Take(library, "OpenProcessToken", &api->OpenProcessToken) &&
        Take(library, "GetTokenInformation", &api->GetTokenInformation) &&
        Take(library, "CryptAcquireContextA", &api->CryptAcquireContextA) &&
        Take(library, "CryptReleaseContext", &api->CryptReleaseContext) &&
        Take(library, "CryptGenRandom", &api->CryptGenRandom) &&
        Take(library, "CryptCreateHash", &api->CryptCreateHash) &&
        Take(library, "CryptHashData", &api->CryptHashData) &&
        Take(library, "CryptGetHashParam", &api->CryptGetHashParam) &&
        Take(library, "CryptDestroyHash", &api->CryptDestroyHash) &&
        Take(library, "ConvertStringSecurityDescriptorToSecurityDescriptorA",
             &api->ConvertStringSecurityDescriptorToSecurityDescriptorA) &&
        Take(library, "GetFileSecurityA", &api->GetFileSecurityA) &&
        Take(library, "GetSecurityDescriptorControl", &api->GetSecurityDescriptorControl) &&
        Take(library, "GetSecurityDescriptorOwner", &api->GetSecurityDescriptorOwner) &&
        Take(library, "GetSecurityDescriptorDacl", &api->GetSecurityDescriptorDacl) &&
        Take(library, "GetAce", &api->GetAce) &&
        Take(library, "IsWellKnownSid", &api->IsWellKnownSid))
        return 1;
    FreeAdvapi(api);
    return 0;
}

void FreeAdvapi(Advapi *api)
{
    if (api->library != NULL)
        FreeLibrary(api->library);
    api->library = NULL;
}
