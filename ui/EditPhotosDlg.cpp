/*
 * Album editing page; the placeholder page does the rest with its keys.
 */
#include "ui/EditPhotosDlg.h"

#include "ui/Navigation.h"

CEditPhotosDlg::CEditPhotosDlg(QWidget* parent)
    : CPlaceholderPage(kEditPhotosPage, {"EditPhotosDlgTitle", "EditPhotosDlgText", true, true}, parent) {}
