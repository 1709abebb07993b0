/*
 * Item detail page; the placeholder page does everything with the keys given.
 */
#include "ui/EditPhotoDetailDlg.h"

#include "ui/Navigation.h"

CEditPhotoDetailDlg::CEditPhotoDetailDlg(QWidget* parent)
    : CPlaceholderPage(kEditPhotoDetailPage,
                       {"EditPhotoDetailDlgTitle", "EditPhotoDetailDlgText", true, true}, parent) {}
