#pragma once
// Turns the host's parameter object of a policy code into a rule list: one
// rule per element, in element order, each field read from the attribute of
// the same name.
//
// Running out of memory is not caught here: std::bad_alloc propagates to the
// caller, which must stop it before the host's frames. Only the buffer for
// one long value is treated otherwise (see ReadParamAttribute).
#include <string>

#include "abi/HostInterfaces.h"
#include "policy/IgnoreRule.h"

// Empties `newRules` and fills it from param's elements; answers
// GetIgnoreRuleVector's result. When param has no first element it logs an
// error, answers 0 and leaves `newRules` as it was. When an exception ends the
// reading, `newRules` is left empty rather than holding part of a policy.
int ReadPolicyParam(IFunParam* param, IgnoreRuleVector& newRules);

// Appends one rule per element, from `element` to the last, to `rules`
// without emptying it first. 0 when `element` is null, else 1. A rule with
// a value the host sizes beyond reason, or with a text the stored file cannot
// hold as it is (an unpaired surrogate), is left out (logged as an error).
int GetIgnoreRuleVector(IFunParamElement* element, IgnoreRuleVector& rules);

// Reads one attribute of a non-null element into `value`: the empty string
// when the host has none. False, with `value` empty and an error logged,
// when the host asks for a buffer larger than 16 Mi characters or one that
// cannot be allocated; the caller then leaves the rule out.
bool ReadParamAttribute(IFunParamElement* element, const wchar_t* name, std::wstring& value);
