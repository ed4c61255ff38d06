#include "CResultProcessor.h"

CResultProcessor::~CResultProcessor() = default;
