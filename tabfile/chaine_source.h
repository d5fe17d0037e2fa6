// TChaineSource: the reader of the HTML tablature format.
//
// It does not parse HTML: it finds a fixed set of tag fragments by case-insensitive search inside
// nested ranges of the text (FindFrom), so that it also reads a tablature table standing inside a
// larger page, whatever the case and the attributes of its tags. Cell texts are taken verbatim.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/limits.h"
#include "files/message.h"
#include "tabfile/tablature.h"

namespace sonavel {

inline constexpr const char* SignatureWord = "Sonavia";
inline constexpr const char* MissingSignatureQuestion = "Signature introuvable. Continuer ?";
inline constexpr const char* UnknownMeasureText = "mesure inconnue";
// The most cells a read grid may hold (voices + 1 rows by columns): the most any writer produces.
inline constexpr std::size_t MaxReadCells = MaxTablatureCells;
inline const Message TooLargeMessage{MessageId::TablatureTooLargeToRead, {}};
// The head line that every file the program writes carries. A page with it is one of the program's
// own files, which always end their table: such a file that does not is refused rather than read in
// part. A page without it (a table in a larger page, a hand-made one) is read as tolerantly as ever.
inline constexpr std::string_view OwnSignatureLine = "<META NAME=\"Sonavel\" CONTENT=\"Sonavia\">";
inline const Message CutTablatureMessage{MessageId::TablatureCut, {}};
// "Tablature abîmée : la voix N a M cellules, la ligne des durées C"
Message LongVoiceRowMessage(std::size_t voice, std::size_t cells, std::size_t columns);

// What a read found: the tablature, and whether the signature word stands before the table (when it
// does not, the program asks MissingSignatureQuestion before it shows the tablature).
struct TablatureRead {
  Tablature Value;
  bool SignatureFound = false;
};

// The progress bar that a read moves: the width of its gauge (0 shows no progress), and what is told
// the bar's new width, gauge width x (position reached / text length), rounded. The bar starts at 1.
struct ReadProgress {
  int GaugeWidth = 0;
  std::function<void(int width)> SetWidth;
};

class TChaineSource {
 public:
  // The whole text of a file, in the program's UTF-8 (see LoadTablatureText).
  explicit TChaineSource(std::string text);

  // Reads the tablature from the text: the tempo position and the instrument (clamped), the measure
  // text (the caption verbatim, or UnknownMeasureText without one) and the rows of texts (at least
  // one column and the row of durations). Throws TabFileError (TooLargeMessage) when the table would
  // hold more than MaxReadCells cells. Called once per reader.
  TablatureRead ReadTablature(const ReadProgress& progress = {});

  const std::string& TextSource() const { return text_; }
  // Positions found by the last read; -1 when not found.
  std::int32_t TableStart = -1;
  std::int32_t TableEnd = -1;
  std::int32_t CaptionStart = -1;
  std::int32_t CaptionEnd = -1;
  std::int32_t HeaderRowStart = -1;
  std::int32_t HeaderRowEnd = -1;

 private:
  // A voice row: from its "<TR" to its "</TR" (-1 when it has none: the row runs to the text's end).
  struct RowSpan {
    std::int32_t Start;
    std::int32_t End;
  };
  // The parts of a read, in the order of the text.
  void ReadSettings(Tablature& tablature) const;
  std::string ReadCaption();
  std::vector<std::string> ReadDurations(const ReadProgress& progress);
  std::vector<RowSpan> FindVoiceRows() const;
  // The cells of a row; more cells than columns are dropped, or refused in one of the program's own
  // files (voice: the row's number, for the message).
  std::vector<std::string> ReadVoiceRow(RowSpan row, std::size_t voice, std::size_t columns, bool own,
                                        const ReadProgress& progress);

  std::size_t CountCells(RowSpan row) const;
  std::int32_t Find(std::string_view pattern, std::int32_t start, std::int32_t end) const;
  // Reads the run of digits at `at`; false when there is none. Saturates beyond 32 bits.
  bool ReadNumberAt(std::int32_t at, std::int64_t& value) const;
  // The text strictly between two positions; empty when either was not found.
  std::string_view Between(std::int32_t open, std::int32_t close) const;
  void ShowProgress(const ReadProgress& progress, std::int32_t position);

  std::string text_;
  std::string_view view_;  // the text, at most 2^31 - 1 characters (positions are 32-bit)
  double ratio_ = 0.0;
  int lastWidth_ = -1;
  std::int64_t nextProgressAt_ = 0;
};

}  // namespace sonavel
