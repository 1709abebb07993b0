#pragma once
// The send-link page: an e-mail with the album's address.
#include "ui/PlaceholderPage.h"

class SendEmailDlg : public CPlaceholderPage {
  Q_OBJECT
 public:
  explicit SendEmailDlg(QWidget* parent = nullptr);
};
