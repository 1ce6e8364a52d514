// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ClassReference.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// Drops everything up to the last "::" that is not inside template arguments or a function's
// parameter list, so "ns::Outer::Inner<a::B>" gives "Inner<a::B>".
std::string_view UnqualifiedName(std::string_view name) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return name.substr(start);
}

}  // namespace

std::string ClassName(TClass iClass) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(iClass.name(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !demangled) return iClass.name();
    return std::string(UnqualifiedName(demangled.get()));
}
