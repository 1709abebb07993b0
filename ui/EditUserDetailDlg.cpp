/*
 * User details page; the placeholder page does everything with the keys given.
 */
#include "ui/EditUserDetailDlg.h"

#include "ui/Navigation.h"

CEditUserDetailDlg::CEditUserDetailDlg(QWidget* parent)
    : CPlaceholderPage(kEditUserDetailPage, {"EditUserDetailDlgTitle", "EditUserDetailDlgText", true, true},
                       parent) {}
