#pragma once
// A large generated file for the throughput benchmarks: "/large/<bytes>.bin" answers that many
// deterministic bytes, streamed a slice at a time (never held whole), with a Content-Length
// and byte ranges like the media files. Every size shares one byte pattern, so any slice can
// be checked against largeFileBytes.

#include "devserver/Http.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace devserver {

class Server;

// The largest size the route serves.
constexpr std::uint64_t kLargeFileMaxSize = std::uint64_t(16) << 30;

void installLargeFile(Server& server);

// "/large/<size>.bin"
[[nodiscard]] std::string largeFilePath(std::uint64_t size);
// The streamed reply of a file of `size` bytes (another route may answer with it, as a media file).
[[nodiscard]] Reply largeFileReply(std::uint64_t size, std::string contentType = "application/octet-stream");
// Appends bytes [offset, offset + length) of the pattern to `out`.
void appendLargeFileBytes(std::uint64_t offset, std::size_t length, std::string& out);

} // namespace devserver
