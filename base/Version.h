#pragma once
// The product's name and build identification: the version reply names them, and
// fatal messages on standard error name the product and its version.

namespace base::version {

inline constexpr const char* product = "KORVAN";
inline constexpr const char* number = KORVAN_VERSION_NUMBER; // the build system's project version
inline constexpr const char* edition = "Community";
inline constexpr const char* revision = "1";
inline constexpr const char* releaseMonth = "December";
inline constexpr const char* releaseYear = "2026";

} // namespace base::version
