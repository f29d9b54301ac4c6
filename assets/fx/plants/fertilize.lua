-- The fertilizer bud's click: a puff of golden-green flecks spreads out from
-- where the bud was and settles over the flowers around. The bud switches it
-- on at its click and starts a puff with "gTime = 0;"; a puff lasts half a
-- second.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(60)

gTime = 10

pPosition:Init(dLocus + fRange(Vec2(-8, -8), Vec2(8, 8)))
pVelocity:Init(fRange(Vec2(-120, -90), Vec2(120, 60)))
pScale:Init(fRange(0.5, 1.1))
pColor:Init(fPick(Color(0.95, 0.85, 0.3, 0.9), Color(0.55, 0.9, 0.35, 0.9)))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 60)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fVec(pColor[1], pColor[2], pColor[3]), fFade(pAge, 0.9, 1300, 0)))
Anim(fExpire(fLess(1300, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  gTime = gTime + seconds
  if gActive and gTime < 0.5 then
    CreateParticles(generator(90, seconds * 1000))
  end
end
