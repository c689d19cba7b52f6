#pragma once
// The host functions that calibration scripts call, declared in the
// script engine's Pascal form, in registration order. Plain C++ (no Qt), so
// the script engine's own tests register exactly what the executor does.
#include <array>

namespace vn::process {

inline constexpr std::array<const char *, 17> kHostDeclarations = {
    "function SelectEquipment(strMsg: string; bDUT: boolean = false): integer",
    "function SendCmd(pad: integer; strCmd: string): boolean",
    "function ReadResponse(pad: integer; strCmd: string = ''; bNoReadResponse: boolean = false): string",
    "function Reset(pad: integer): boolean",
    "function ReadValue(pad: integer; strCmd: string; nReadings: integer): double",
    "function Instruction(strMsg: string): boolean",
    "function Split(const str: string; const separator: string = ','): Variant",
    "procedure Wait(miliseconds: integer)",
    "function ShowTestSetup(strName: string): boolean",
    "function ManualCheck(strMsg: string): boolean",
    "function SaveResult(arResultValues: variant; bPass: boolean): boolean",
    "function SaveOptionalModules(strValues: string): boolean;",
    "function ParseToFloat(strInput: string): double",
    "function Log10(const X: extended): extended",
    "function Power(const base, exponent: extended): extended",
    "procedure AddUncertainty(Name: string; Value: double; Distribution: string; Sensitivity: double = 1; DOF: double = 0)",
    "function SaveMeasurement(Quantity: string; Nominal, Measured: double; Unit: string; Lower, Upper: variant): string",
};

} // namespace vn::process
