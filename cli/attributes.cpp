// SPDX-License-Identifier: MIT
#include "attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "failure.h"

namespace orvikcli {

// Every attribute, not the mode alone: a copy of the mode would put an
// ACL's mask in the group bits and drop its named users and groups,
// opening the file to some and closing it to others.
void keepAttributes(const std::string& old, int fd, const std::string& name) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::listxattr(old.c_str(), nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return;  // then there are none to keep
        if (size < 0) throw systemFailure(name, "cannot read its extended attributes", errno);
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(old.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) throw systemFailure(name, "cannot read its extended attributes", errno);
    }
    std::vector<char> value;
    std::vector<char> present;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* attribute = names.data() + at;
        const std::string refusal = std::string("cannot replace it keeping its extended attribute ") + attribute;
        ssize_t size = 0;
        for (;;) {
            size = ::getxattr(old.c_str(), attribute, nullptr, 0);
            if (size >= 0) {
                value.resize(static_cast<std::size_t>(size));
                size = ::getxattr(old.c_str(), attribute, value.data(), value.size());
            }
            if (size >= 0 || errno != ERANGE) break;
        }
        if (size < 0 && errno == ENODATA) continue;  // gone since it was listed
        if (size < 0) throw systemFailure(name, refusal, errno);
        if (::fsetxattr(fd, attribute, value.data(), static_cast<std::size_t>(size), 0) == 0) continue;
        const int errnum = errno;
        present.resize(static_cast<std::size_t>(size) + 1);
        if (::fgetxattr(fd, attribute, present.data(), present.size()) == size &&
            std::equal(present.begin(), present.begin() + size, value.begin())) {
            continue;
        }
        throw systemFailure(name, refusal, errnum);
    }
}

}  // namespace orvikcli
