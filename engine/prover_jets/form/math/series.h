#pragma once
// Truncated power series over the base field and its extension, lowest
// degree first, for division by Newton iteration: a quotient of polynomials
// is the product of the reversed dividend with the inverse of the reversed
// divisor, truncated to the quotient's length. Coefficients are canonical;
// results are canonical and are the exact field values, so any way of
// computing them gives the same words.

#include <cstddef>
#include <span>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::series {

// From this length of both factors on, a product goes through transforms.
inline constexpr size_t TRANSFORM_PRODUCT_MIN = 64;

// The product of two nonempty polynomials into `out` (len x + len y - 1):
// schoolbook for a short factor, else through transforms. Raw Belt words are
// taken modulo p; Felt coefficients must be canonical. Here and below, T is
// Belt or Felt.
template <class T>
void product(std::span<const T> x, std::span<const T> y, std::span<T> out);

// The first out.size() coefficients of x·y.
template <class T>
void low_product(std::span<const T> x, std::span<const T> y, std::span<T> out);

// The first out.size() coefficients of a / b as power series; b[0] must be
// invertible (a zero b[0] gives zeros, as its inverse is taken to be zero).
template <class T>
void quotient(std::span<const T> a, std::span<const T> b, std::span<T> out);

}  // namespace prover_jets::form::math::series
