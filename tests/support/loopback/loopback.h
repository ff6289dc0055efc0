// SPDX-License-Identifier: MIT
// What the tests' servers (sshd, lighttpd) share on this machine's loopback: a port nobody listens
// on, a connection to a port, and a whole file read back.
#pragma once

#include <filesystem>
#include <string>

// A loopback port nobody listens on now, or 0.
int loopback_free_port();

// A connected socket to 127.0.0.1:`port`, or -1.
int loopback_connect(int port);

// The whole of the file, or nothing when it cannot be read.
std::string loopback_read_file(const std::filesystem::path& path);
