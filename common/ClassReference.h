// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A class reference as the library's message interfaces take it: the identity of one exact
// class (a derived class is another class), and the class's plain name for messages.
// Any thread.
#include <string>
#include <typeindex>

using TClass = std::type_index;

// The class's own name without namespaces or enclosing scopes ("ECIncompleteCode"), as the
// library's messages show it; the compiler's raw name if it cannot be demangled.
std::string ClassName(TClass iClass);
