// The window's icon: a 32 x 32 RGBA blossom drawn into a compiled-in buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace window {

inline constexpr int kIconSize = 32;

// Five pink petals around a yellow heart on a transparent ground, with a
// one-pixel soft edge so it does not look jagged at its small size.
inline std::array<std::uint8_t, kIconSize * kIconSize * 4> window_icon_pixels() {
  std::array<std::uint8_t, kIconSize * kIconSize * 4> px{};
  const double c = (kIconSize - 1) / 2.0;
  const double pi = std::acos(-1.0);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const double dx = x - c, dy = y - c;
      const double r = std::hypot(dx, dy);
      const double a = std::atan2(dy, dx) + pi / 2;
      // Petal outline: a rose curve with five lobes.
      const double edge = 9.0 + 6.5 * std::abs(std::cos(2.5 * a));
      std::uint8_t* p = &px[static_cast<std::size_t>((y * kIconSize + x) * 4)];
      if (r <= 4.0) {
        p[0] = 0xF5, p[1] = 0xC5, p[2] = 0x42, p[3] = 0xFF;
      } else if (r <= edge + 1.0) {
        const double cover = std::clamp(edge + 1.0 - r, 0.0, 1.0);
        p[0] = 0xE8, p[1] = 0x7E, p[2] = 0xA1, p[3] = static_cast<std::uint8_t>(cover * 255.0);
      }
    }
  }
  return px;
}

}  // namespace window
