#pragma once

#include "utils/json_text_writer.h"

namespace zv {

// A photo's object as pages read it, from a whole row (a patch) or from a
// stepped row's marks (a snapshot): one text for both.
template <typename Photo>
void writePickPhoto(JsonTextWriter& w, const Photo& p) {
  w.beginObject()
      .field("id", p.id)
      .field("name", p.name)
      .field("width", p.width)
      .field("height", p.height)
      .field("status", p.status)
      .field("stars", p.stars)
      .field("flag", p.flag)
      .field("recommended", p.recommended)
      .field("tags", p.tags)
      .field("remark", p.remark)
      .endObject();
}

}  // namespace zv
