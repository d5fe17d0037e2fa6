#include "files/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace sonavel {
namespace {

TEST(FileErrorTest, TheSentenceNamesThePathThenTheReason) {
  struct Case {
    int error;
    const char* message;
  } cases[] = {
      {0, "Ne peut créer le fichier /tmp/air.snv"},
      {ENOSPC, "Ne peut créer le fichier /tmp/air.snv : plus de place sur le disque"},
      {EDQUOT, "Ne peut créer le fichier /tmp/air.snv : plus de place sur le disque"},
      {EROFS, "Ne peut créer le fichier /tmp/air.snv : système de fichiers en lecture seule"},
      {EACCES, "Ne peut créer le fichier /tmp/air.snv : permission refusée"},
      {EISDIR, "Ne peut créer le fichier /tmp/air.snv : c'est un dossier"},
      {EOVERFLOW, "Ne peut créer le fichier /tmp/air.snv : erreur du système 75"},
  };
  for (const Case& c : cases) EXPECT_EQ(CreateFailedMessage("/tmp/air.snv", c.error), c.message);
  EXPECT_EQ(OpenFailedMessage("sortie.mid", ENOENT), "Ne peut ouvrir le fichier sortie.mid : fichier ou dossier introuvable");
  EXPECT_EQ(OpenFailedMessage("sortie.mid"), "Ne peut ouvrir le fichier sortie.mid");
}

TEST(FileErrorTest, AnEmptyNameIsSaidToBeOne) {
  EXPECT_EQ(CreateFailedMessage("", ENOENT), "Ne peut créer le fichier : nom de fichier vide");
  EXPECT_EQ(OpenFailedMessage(""), "Ne peut ouvrir le fichier : nom de fichier vide");
}

}  // namespace
}  // namespace sonavel
