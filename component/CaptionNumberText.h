// Number texts of the axis captions: a value in one of the five number formats
// with a precision and a digit count, written with a locale's separators.
#pragma once

#include <QLocale>
#include <QString>

#include "component/SondrelTypes.h"

//! Value as text in Format:
//! general: at most Precision significant digits, trailing zeros removed;
//!   scientific when the decimal exponent is at least Precision or |Value| is
//!   below 0.00001, the exponent with at least Digits digits (sign only when negative);
//! exponent: scientific with Precision significant digits, exponent sign always,
//!   at least Digits exponent digits;
//! fixed: Digits decimals (general's scientific form when the integer part has
//!   more than Precision digits);
//! number: as fixed, with the locale's thousands separators;
//! currency: the locale's currency format with Digits decimals.
//! Precision is taken within 1..17 and Digits within 0..18.
QString CaptionNumberText(double value, TFloatFormat format, int precision, int digits, const QLocale& locale);
