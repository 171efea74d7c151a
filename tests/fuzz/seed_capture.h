// Forced in front of the unit-test sources that make_seeds compiles in: their calls of the
// host interface go to make_seeds' recorder, which notes each call and passes it on to the
// plugin, so that the tests run as they always do and their streams become seeds.
#pragma once

#define GPUwriteData seed_GPUwriteData
#define GPUwriteStatus seed_GPUwriteStatus
#define GPUreadData seed_GPUreadData
#define GPUreadStatus seed_GPUreadStatus
#define GPUgetMode seed_GPUgetMode
#define GPUsetMode seed_GPUsetMode
#define GPUdmaChain seed_GPUdmaChain
#define GPUupdateLace seed_GPUupdateLace
