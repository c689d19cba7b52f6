// Delphi-compatible formatting under one fixed locale: point as decimal
// separator, comma as thousands separator, dates as yyyy-mm-dd and times as
// hh:nn:ss (24 hours), currency "$".
#pragma once

#include <string>
#include <vector>

#include "vnscript/value.h"

namespace vnscript::fmt {

std::string format(const std::string& pattern, const std::vector<Value>& args);
std::string formatFloat(const std::string& pattern, double value);
std::string formatDateTime(const std::string& pattern, double dt);
std::string formatMaskText(const std::string& mask, const std::string& value);

std::string dateToStr(double dt);
std::string timeToStr(double dt);
std::string dateTimeToStr(double dt);
// Parse dates/times in the fixed locale; false when the text is not one.
bool strToDate(const std::string& s, double& out);
bool strToTime(const std::string& s, double& out);
bool strToDateTime(const std::string& s, double& out);

bool encodeDate(int y, int m, int d, double& out);
bool encodeTime(int h, int n, int s, int ms, double& out);
void decodeDate(double dt, int& y, int& m, int& d);
void decodeTime(double dt, int& h, int& n, int& s, int& ms);
bool isLeapYear(int y);
int daysInMonth(int y, int m);
int dayOfWeek(double dt);  // 1 = Sunday
double now();

}  // namespace vnscript::fmt
