/*
 * Defines the shared values: texts start empty, RepeatCount at 2.
 */
#include "core/appvalues.h"

QString AppCompany;
QString AppProduct;
QString AppTitle;
QString AppVersion;
QString DataFolder;
double AvailableGB = 0;
std::atomic<std::int32_t> RepeatCount{2};
