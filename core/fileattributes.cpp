// Copying a file's permissions, access control list and extended attributes with libacl and libattr.
#include "core/fileattributes.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace quorvel {
namespace {

// libacl and libattr report each failure through an error context, with errno
// set; the first one is the reason given.
struct FirstFailure {
    error_context context{&note, nullptr, nullptr};
    int error = 0;

    static void note(error_context* context, const char*, ...)
    {
        auto* self = reinterpret_cast<FirstFailure*>(context);
        if (self->error == 0)
            self->error = errno != 0 ? errno : EIO;
    }
};

std::string because(std::string_view what, int error) { return std::string(what) + ": " + std::strerror(error); }

} // namespace

std::string copyFileAttributes(int from, int to)
{
    struct stat st {};
    if (::fstat(from, &st) != 0)
        return because("cannot read its permissions", errno);

    FirstFailure acl;
    errno = 0;
    if (::perm_copy_fd("", from, "", to, &acl.context) != 0)
        return because("cannot keep its access control list", acl.error != 0 ? acl.error : errno);
    // The access control list carries only the permission bits.
    if ((st.st_mode & 07000) != 0 && ::fchmod(to, st.st_mode & 07777) != 0)
        return because("cannot keep its permissions", errno);

    // With no check given, libattr copies what /etc/xattr.conf does not
    // exclude, and leaves the access control lists to perm_copy_fd.
    FirstFailure attributes;
    errno = 0;
    if (::attr_copy_fd("", from, "", to, nullptr, &attributes.context) != 0)
        return because("cannot keep its extended attributes", attributes.error != 0 ? attributes.error : errno);
    return {};
}

} // namespace quorvel
