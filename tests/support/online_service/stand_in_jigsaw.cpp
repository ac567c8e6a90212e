#include "online_service/stand_in_jigsaw.h"

#include <QJsonObject>

namespace zv::standin {

namespace {

// Two photos in rounded shapes as clip paths, over a coloured frame whose
// artwork uses a clip path and a gradient mask of its own, as designers do.
constexpr const char* kTwoHearts = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="800" viewBox="0 0 1200 800">
  <defs>
    <clipPath id="slot-0"><circle cx="300" cy="400" r="250"/></clipPath>
    <clipPath id="slot-1" transform="translate(600,0)"><ellipse cx="300" cy="400" rx="260" ry="300"/></clipPath>
    <clipPath id="ribbon"><rect x="0" y="0" width="1200" height="120"/></clipPath>
    <linearGradient id="fadeRight" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#000000"/>
    </linearGradient>
    <mask id="fade"><rect x="0" y="680" width="1200" height="120" fill="url(#fadeRight)"/></mask>
  </defs>
  <rect x="0" y="0" width="1200" height="800" fill="#f4d6c8"/>
  <g clip-path="url(#ribbon)"><circle cx="600" cy="0" r="400" fill="#7a2a28"/></g>
  <rect x="0" y="680" width="1200" height="120" fill="#2a3a7a" mask="url(#fade)"/>
  <circle cx="300" cy="400" r="262" fill="#b0413e"/>
  <ellipse cx="900" cy="400" rx="272" ry="312" fill="#3e6fb0"/>
  <text x="600" y="780" font-size="40" text-anchor="middle" fill="#333">LOVE</text>
</svg>
)svg";

// Three slots marked on shapes: a rotated square, a path with an arc, a polygon.
constexpr const char* kThreeShapes = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0,0,900,600">
  <rect width="900" height="600" fill="#203040"/>
  <g transform="rotate(10 150 300)"><rect id="slot-0" x="40" y="190" width="220" height="220" fill="#fff"/></g>
  <path id="slot-1" d="M350 150 h200 a50 50 0 0 1 50 50 v200 a50 50 0 0 1 -50 50 h-200 z" fill="#fff"/>
  <polygon id="slot-2" points="750,120 860,480 640,480" fill="#fff"/>
  <circle cx="450" cy="560" r="20" fill="#e0c060"/>
</svg>
)svg";

}  // namespace

QJsonArray jigsawSvgTemplateList(const QString& baseUrl) {
  return {QJsonObject{{"id", 11}, {"title", "两颗心"}, {"url", baseUrl + kJigsawSvgPrefix + "two_hearts.svg"},
                      {"photoCount", 2}, {"orderNum", 1}},
          QJsonObject{{"id", "12"}, {"title", " 三个形状, "}, {"link", baseUrl + kJigsawSvgPrefix + "three_shapes.svg"},
                      {"photo_count", "3"}}};
}

std::optional<QByteArray> jigsawSvgFile(const QString& name) {
  if (name == QLatin1String("two_hearts.svg")) return QByteArray(kTwoHearts);
  if (name == QLatin1String("three_shapes.svg")) return QByteArray(kThreeShapes);
  return std::nullopt;
}

}  // namespace zv::standin
