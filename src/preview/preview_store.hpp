#pragma once
// The PDF shown in the preview window: preview id to PDF bytes, holding only the latest
// entry. Managed by the host from start, empty; reached from the preview commands' threads.
#include <map>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace quorvel::preview {

struct PreviewStore {
    std::mutex lock;
    std::map<std::string, Bytes> pdfs;  // guarded by `lock`
};

}  // namespace quorvel::preview
