#include "files/file_error.h"

#include <cerrno>

namespace sonavel {

std::string FileErrorReason(int systemError) {
  switch (systemError) {
    case 0: return {};
    case ENOSPC:
    case EDQUOT: return "plus de place sur le disque";
    case EROFS: return "système de fichiers en lecture seule";
    case EACCES:
    case EPERM: return "permission refusée";
    case ENOENT: return "fichier ou dossier introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case EISDIR: return "c'est un dossier";
    case EINVAL: return "ce n'est pas un fichier ordinaire";
    case ENAMETOOLONG: return "nom trop long";
    case ELOOP: return "trop de liens symboliques";
    case EFBIG: return "fichier trop grand";
    case EIO: return "erreur d'entrée-sortie";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case EBUSY:
    case ETXTBSY: return "fichier occupé";
    case EBADF: return "entrée fermée";
    case EINTR: return "interrompu";
    case ENXIO: return "aucun programme ne lit ce tube";
    case EPIPE: return "le lecteur s'est arrêté";
    default: return "erreur du système " + std::to_string(systemError);
  }
}

std::string OpenFailedMessage(const std::string& path, int systemError) { return Text(OpenFailed(path, systemError)); }

std::string CreateFailedMessage(const std::string& path, int systemError) {
  return Text(CreateFailed(path, systemError));
}

}  // namespace sonavel
