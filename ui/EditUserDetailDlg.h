#pragma once
// The user details page: the account's name, description, web address and preferences.
#include "ui/PlaceholderPage.h"

class CEditUserDetailDlg : public CPlaceholderPage {
  Q_OBJECT
 public:
  explicit CEditUserDetailDlg(QWidget* parent = nullptr);
};
