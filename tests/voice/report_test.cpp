// The text of each result line: finished utterances kept in front of later ones.
#include "voice/session.h"

#include <gtest/gtest.h>

namespace {

speech::Result partial(std::string text) { return {std::move(text), {}, false, false}; }
speech::Result marked(std::string text, std::vector<speech::Segment> segments) {
  return {std::move(text), std::move(segments), true, false};
}

struct Step {
  speech::Result result;
  std::string line;
  std::string kept;
  double keptUntil;
};

void walk(const std::vector<Step>& steps, voice::Kept kept = {}) {
  int i = 0;
  for (const auto& s : steps) {
    EXPECT_EQ(voice::reportedText(kept, s.result), s.line) << "step " << i;
    EXPECT_EQ(kept.text, s.kept) << "step " << i;
    EXPECT_EQ(kept.until, s.keptUntil) << "step " << i;
    ++i;
  }
}

TEST(ReportedText, PartialResultsWithoutMetadataAreWrittenAsTheyAre) {
  walk({{partial("A"), "A", "", 0}, {partial("AB"), "AB", "", 0}, {partial("ABC"), "ABC", "", 0}});
}

TEST(ReportedText, AFinishedUtteranceIsKeptInFrontOfLaterOnes) {
  walk({
      {marked("K", {{0.5, 1.0}, {1.5, 1.0}}), "K", "K", 2.5},
      {partial("N"), "K N", "K", 2.5},
      {partial("K and more"), "K and more", "K", 2.5},
      {partial(""), "K", "K", 2.5},
      // A later utterance is finished too: the kept text grows with it.
      {marked("second", {{2.5, 0.5}, {3.0, 1.0}}), "K second", "K second", 4.0},
      {partial("third"), "K second third", "K second", 4.0},
  });
}

TEST(ReportedText, AMarkedResultOverAudioAlreadyKeptRepeatsTheKeptText) {
  walk({
      {marked("K", {{0, 2.5}}), "K", "K", 2.5},
      {marked("again K", {{1.0, 2.0}}), "K", "K", 2.5},
      // Without segments its audio counts as starting at 0, which is already kept.
      {marked("nothing", {}), "K", "K", 2.5},
  });
}

TEST(ReportedText, AMarkedResultWithoutSegmentsIsNormalBeforeAnythingIsKept) {
  walk({{marked("first", {}), "first", "", 0}, {partial("then"), "then", "", 0}});
}

TEST(ReportedText, TheFinalFlagDoesNotChangeTheText) {
  voice::Kept kept{"K", 2.5};
  speech::Result r = partial("tail");
  r.isFinal = true;
  EXPECT_EQ(voice::reportedText(kept, r), "K tail");
}

}  // namespace
