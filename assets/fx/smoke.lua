-- Smoke: puffs rising from eight vents in turn, growing and thinning out
-- over two seconds.

SetTexture("puff.png")

pAge = Allocate(1)
SetNumParticles(64)

pPosition:Init(fVec(fOpenCycle(-41.7, 42.3, 8), 0))
pScale:Init(1)
pColor:Init(Color(0.55, 0.55, 0.6, 0.8))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(Vec2(6, -30)))
pScale:Anim(pScale + fTimeScale(1.5))
pColor:Anim(fAlpha(Vec3(0.55, 0.55, 0.6), fFade(pAge, 0.8, 2000, 0)))
Anim(fExpire(fLess(2000, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  CreateParticles(generator(24, seconds * 1000))
end
