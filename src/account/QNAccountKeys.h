#pragma once

// User-defaults keys of the account screens.

// The one-time token and the RSA public key that came with the last verification
// code requested on the sign-up screen; removed once the sign-up has its answer.
inline constexpr char kVerifyTokenKey[] = "token";
inline constexpr char kVerifyPublicKeyKey[] = "pubkey";
