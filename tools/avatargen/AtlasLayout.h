#pragma once

#include <glm/vec2.hpp>

// Where things live in the avatar's one texture (1024 x 1024, v = 0 at the
// top): the painted face laid out in the head's ring coordinates, the eyes,
// and small cells of plain colour or cloth.
namespace AtlasLayout {

inline constexpr int size = 1024;

// Face: u = phi / 2 pi, v = 0.5 sqrt(s / pi) (see HeadBuilder::faceUv).
inline constexpr glm::vec2 faceLow{0.0f, 0.0f};
inline constexpr glm::vec2 faceHigh{1.0f, 0.5f};

// Eye: u = angle around the eye's axis / 2 pi across [0, 0.5], v = angle
// from the pupil's centre / pi across [0.5, 0.75].
inline constexpr glm::vec2 eyeLow{0.0f, 0.5f};
inline constexpr glm::vec2 eyeHigh{0.5f, 0.75f};

// Plain cells (their centres): skin colour and white.
inline constexpr glm::vec2 skin{0.5625f, 0.5625f};
inline constexpr glm::vec2 white{0.6875f, 0.5625f};

// Cloth cells, mapped by projection: knit for tops, twill for trousers.
inline constexpr glm::vec2 knitLow{0.0f, 0.75f};
inline constexpr glm::vec2 knitHigh{0.25f, 1.0f};
inline constexpr glm::vec2 twillLow{0.25f, 0.75f};
inline constexpr glm::vec2 twillHigh{0.5f, 1.0f};

} // namespace AtlasLayout
