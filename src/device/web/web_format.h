// SPDX-License-Identifier: MIT
// The browser edition's formatted output: the conversions the reader formats with (integers in
// decimal, hexadecimal and octal, with flags, width, precision and length; characters, strings
// and %%), so that the C library's whole printf, with its floating point, stays out of the
// program. It writes what snprintf would write, and returns what it would return; a conversion it
// does not know it writes as it stands, taking no argument.
#pragma once

#include <cstdarg>
#include <cstddef>

int web_format(char* out, std::size_t size, const char* format, va_list arguments);
