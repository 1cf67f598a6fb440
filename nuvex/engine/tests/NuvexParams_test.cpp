/*
 * Checks how settings text becomes numbers, how the scanner's first bin follows from the transmit
 * bin, and which fields the defaults overwrite. The cases are independent and need no running
 * engine.
 */
#include <gtest/gtest.h>

#include "nuvex/engine/NuvexParams.h"

namespace nuvex {
namespace {

TEST(ParseReal, CommaOrPointAndTrailingText) {
  struct Case {
    const char* Text;
    double Value;
  };
  // Parsing stops at the first character that cannot continue the number, and text without a
  // number gives 0.0.
  for (Case c : {Case{"11025,5", 11025.5}, Case{"", 0.0}, Case{" 11025.0 Hz", 11025.0}, Case{"-3.5e2", -350.0},
                 Case{"+7", 7.0}, Case{"\t42", 42.0}, Case{"Hz", 0.0}, Case{"   ", 0.0}, Case{".5", 0.5}})
    EXPECT_EQ(ParseReal(c.Text), c.Value) << c.Text;
}

TEST(ScanStartBin, DerivedFromTheTxMarker) {
  struct Case {
    int32_t Tx, Start;
  };
  // The cases fit Tx - 148 held to 40..248: 380 gives 232, 186 gives 38 and is raised to 40, 400
  // gives 252 and is lowered to 248.
  for (Case c : {Case{186, 40}, Case{557, 248}, Case{148, 40}, Case{0, 40}, Case{500, 248}, Case{460, 248},
                 Case{400, 248}, Case{380, 232}})
    EXPECT_EQ(ScanStartBinFromTxBin(c.Tx), c.Start) << c.Tx;
}

TEST(ParamsDefaults, FillTheRecordButKeepStartUpFields) {
  Nuvex_Params p;
  p.OnTop = 1;
  p.SettingsFileGiven = 1;
  p.SettingsFile = "x.ini";
  SetParamsDefaults(p);
  EXPECT_EQ(p.RxBin, 186);
  // This belongs to RxBin: 186 * 16 = 2976.
  EXPECT_EQ(p.NcoStep, 2976);
  EXPECT_EQ(p.DotLen, 662);
  EXPECT_EQ(p.MinDotLen, 441);
  EXPECT_EQ(p.Threshold, 0.1);
  EXPECT_EQ(p.SamplingFreq, 11025.0);
  EXPECT_EQ(p.DisplayHold, 5);
  EXPECT_EQ(p.SoundCardNumber, -1);
  EXPECT_EQ(p.ExportIniFile, "loginput.ini");
  EXPECT_EQ(p.OnTop, 1);
  EXPECT_EQ(p.SettingsFileGiven, 1);
  EXPECT_EQ(p.SettingsFile, "x.ini");
}

}  // namespace
}  // namespace nuvex
