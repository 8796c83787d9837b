#pragma once

// The product's pages on the web, in one place.
namespace ProductLinks {
inline constexpr const char* Web = "https://tessaly.example/";
inline constexpr const char* Support = "https://tessaly.example/support";
inline constexpr const char* Help = "https://tessaly.example/help";
} // namespace ProductLinks
