// strtod in the "C" locale, whatever the process locale: the text's decimal
// point is always '.'. Overflow gives +-infinity, underflow +-0 or the
// nearest subnormal, as strtod does. Throws std::bad_alloc if the "C"
// locale cannot be made.
#pragma once

namespace corvex::platform {

double StrtodC(const char* text, char** end);

}  // namespace corvex::platform
