#include "files/file_error.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

TEST(FileErrorTest, TheTwoSentencesNameThePath) {
  EXPECT_EQ(OpenFailedMessage("/tmp/air.snv"), "Ne peut ouvrir le fichier /tmp/air.snv");
  EXPECT_EQ(CreateFailedMessage("sortie.mid"), "Ne peut créer le fichier sortie.mid");
}

}  // namespace
}  // namespace sonavel
