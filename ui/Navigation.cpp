/*
 * Maps each page name to the page that next or back leads to, as a chain of comparisons. A page
 * that ends a road, or a name that is not listed, gets an empty target, and the caller takes that
 * as staying put.
 */
#include "ui/Navigation.h"

namespace {

NavStep Stay() { return {}; }

// The e-mail page returns to the finished-upload page when that page opened it, and to the albums
// page otherwise; no argument is passed along.
NavStep SendEmailReturn(const NavContext& context, NavDirection direction) {
  std::string target = context.sendEmailOpenedFrom == kPostCopyPage ? kPostCopyPage : kAlbumsPage;
  return {target, direction, false};
}

}  // namespace

NavStep NextStep(const std::string& current, const NavContext& context) {
  if (current.empty()) return {kLoginPage, NavDirection::Next, true};
  // An account without albums skips the album list and goes straight to editing photos.
  if (current == kLoginPage)
    return {context.knownAlbumsEmpty ? kEditPhotosPage : kAlbumsPage, NavDirection::Next, true};
  if (current == kCreateAccountPage) return Stay();
  if (current == kAlbumsPage) return {kEditPhotosPage, NavDirection::Next, true};
  if (current == kEditPhotosPage) return {kCopyPage, NavDirection::Next, true};
  if (current == kEditPhotoDetailPage) return {kCopyPage, NavDirection::Next, true};
  if (current == kCopyPage) return {kPostCopyPage, NavDirection::Next, true};
  if (current == kPostCopyPage) return Stay();
  if (current == kEditUserDetailPage) return {kAlbumsPage, NavDirection::Next, true};
  if (current == kSendEmailPage) return SendEmailReturn(context, NavDirection::Next);
  return Stay();
}

NavStep BackStep(const std::string& current, const NavContext& context) {
  // From login, back is the way to a new account, and back from there returns to login.
  if (current == kLoginPage) return {kCreateAccountPage, NavDirection::Back, true};
  if (current == kCreateAccountPage) return {kLoginPage, NavDirection::Back, true};
  if (current == kAlbumsPage) return Stay();
  if (current == kEditPhotosPage) return {kAlbumsPage, NavDirection::Back, true};
  if (current == kEditPhotoDetailPage) return {kEditPhotosPage, NavDirection::Back, true};
  // Leaving the upload asks no questions: the page itself confirmed it.
  if (current == kCopyPage) return {kEditPhotosPage, NavDirection::Jump, true};
  if (current == kPostCopyPage) return {kAlbumsPage, NavDirection::Back, true};
  if (current == kEditUserDetailPage) return {kAlbumsPage, NavDirection::Back, true};
  if (current == kSendEmailPage) return SendEmailReturn(context, NavDirection::Back);
  return Stay();
}
