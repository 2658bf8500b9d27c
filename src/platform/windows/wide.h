// UTF-8 to the UTF-16 of the Windows wide-character calls.
#pragma once

#include <string>

namespace corvex::platform {

std::wstring Widen(const std::string& utf8);

}  // namespace corvex::platform
