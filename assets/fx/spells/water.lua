-- Rain: while the effect is active, drops fall over the whole garden from
-- above the screen, slanting a little with the wind, and fade as they near
-- the ground. The emitter only sets the middle of the shower.

SetTexture("puff.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(160)

pPosition:Init(dLocus + fRange(Vec2(-540, -420), Vec2(540, -360)))
pVelocity:Init(fVec(fRange(30, 60), fRange(520, 640)))
pScale:Init(fRange(0.25, 0.45))
pColor:Init(Color(0.55, 0.75, 1, 0.8))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fVec(0.55, 0.75, 1), fFade(pAge, 0.8, 1300, 0)))
Anim(fExpire(fLess(1300, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(120, seconds * 1000))
  end
end
