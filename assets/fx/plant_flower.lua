-- Fresh earth thrown up from a seedbed: a short spray of brown crumbs and a
-- few green flecks, falling back and fading. The bed plays it when it is
-- dug, planted or emptied; "gTime = 0;" starts a spray, which lasts a
-- quarter of a second while the effect is active.

SetTexture("puff.png")
SetBlendMode(kBlendNormal)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(48)

gTime = 10

pPosition:Init(dLocus + fRange(Vec2(-36, -6), Vec2(36, 10)))
pVelocity:Init(fRange(Vec2(-45, -120), Vec2(45, -50)))
pScale:Init(fRange(0.35, 0.8))
pColor:Init(fPick(Color(0.45, 0.29, 0.13, 1), Color(0.38, 0.24, 0.1, 1), Color(0.36, 0.62, 0.2, 1)))

pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 260)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fVec(pColor[1], pColor[2], pColor[3]), fFade(pAge, 1, 700, 0)))
Anim(fExpire(fLess(700, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  gTime = gTime + seconds
  if gActive and gTime < 0.25 then
    CreateParticles(generator(160, seconds * 1000))
  end
end
