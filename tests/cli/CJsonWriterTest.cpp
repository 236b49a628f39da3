// JSON text for the --json reports: nesting, commas and the escapes file names may need.
#include <gtest/gtest.h>

#include <cmath>

#include "cli/CJsonWriter.h"

namespace {

TEST(CJsonWriter, NestsAndEscapes) {
  CJsonWriter json;
  json.BeginObject();
  json.Key("input").String("a \"b\"\\c\n\x01.bmp");
  json.Key("sizes").BeginObject().Key("let").Int(1052).Key("bitmap").Int(20422).EndObject();
  json.Key("keep").BeginArray().Float(4.0f).Float(0.1f).EndArray();
  json.Key("psnr").Number(-std::nan(""), 3);
  json.Key("ratio").Number(0.0516834, 6);
  json.EndObject();
  EXPECT_EQ(
      json.Text(),
      "{\"input\":\"a \\\"b\\\"\\\\c\\n\\u0001.bmp\",\"sizes\":{\"let\":1052,\"bitmap\":20422},"
      "\"keep\":[4,0.1],\"psnr\":null,\"ratio\":0.051683}");
}

}  // namespace
